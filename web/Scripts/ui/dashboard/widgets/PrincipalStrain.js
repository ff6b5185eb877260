// The principal strain widget: the latest damage value of each structural-health angle channel, plotted against
// the angle its name carries.
'use strict';

var PrincipalStrainWidget = class PrincipalStrainWidget extends DataWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.PrincipalStrain);
        this.config = { title: 'Principal Strain', frameDivisor: 1 };
        this.titleElement.text(this.config.title);
        this.angles = new Map(); // global id -> {angle, value}
        this.frameId = null;
        this.plot = jQuery('<div class="strain-plot"></div>');
        this.body.addClass('strain-body').append(this.plot);
    }

    defaultSize() {
        return { width: 12, height: 12, minWidth: 12, minHeight: 12 };
    }

    get maxStreams() {
        return 16;
    }

    // The number after the last "_" of a damage channel's name, from its first digit on; null for other channels.
    static angleOf(channelName) {
        if (!channelName.includes(PrincipalStrainWidget.CHANNEL_MARK)) {
            return null;
        }
        const last = channelName.slice(channelName.lastIndexOf('_') + 1);
        const digits = last.search(/[0-9]/);
        const angle = digits === -1 ? NaN : parseFloat(last.slice(digits));
        return Number.isFinite(angle) ? angle : null;
    }

    // One point per angle at its latest value, by angle; (0, 0) and (50, 0) without any.
    static points(angles) {
        const points = Array.from(angles.values()).filter((entry) => entry.value !== null)
            .map((entry) => ({ angle: entry.angle, damage: entry.value })).sort((a, b) => a.angle - b.angle);
        return points.length > 0 ? points : [{ angle: 0, damage: 0 }, { angle: 50, damage: 0 }];
    }

    addStream(stream) {
        if (stream.constructor.name !== 'TimeseriesStream') {
            throw new Error('cannot add non TimeseriesStream');
        }
        if (!super.addStream(stream)) {
            return false;
        }
        const angle = PrincipalStrainWidget.angleOf(stream.channel.name);
        if (angle === null) {
            Utils.createGritterError('Failed to Parse Channel', 'Only damage channels are supported by this widget.');
        } else {
            this.angles.set(stream.globalId, { angle, value: null });
            if (!this.paused) {
                this.fetchLatest(stream);
            }
        }
        this.requestDraw();
        return true;
    }

    removeStream(stream) {
        if (!super.removeStream(stream)) {
            return false;
        }
        this.angles.delete(stream.globalId);
        this.requestDraw();
        return true;
    }

    jsonHandler(globalId, points) {
        const stream = super.jsonHandler(globalId);
        const entry = stream ? this.angles.get(stream.globalId) : null;
        if (!entry || !points || points.length === 0) {
            return;
        }
        this.take(entry, points[points.length - 1].value);
    }

    take(entry, value) {
        if (entry.value !== value) {
            entry.value = value;
            this.requestDraw();
        }
    }

    fetchLatest(stream) {
        return stream.api_dataLatest().then((latest) => {
            const entry = this.angles.get(stream.globalId);
            if (entry && latest) {
                this.take(entry, latest.value);
            }
        }).catch(() => {});
    }

    unpause() {
        if (!this.paused) {
            return;
        }
        this.checkStreamsForHidden();
        super.unpause();
        for (const stream of this.streams) {
            this.fetchLatest(stream);
        }
        this.requestDraw();
    }

    requestDraw() {
        if (this.frameId !== null || typeof requestAnimationFrame !== 'function') {
            return;
        }
        this.frameId = requestAnimationFrame(() => {
            this.frameId = null;
            this.draw();
        });
    }

    draw() {
        const width = Math.floor(this.body.width() || 0);
        const height = Math.floor(this.body.height() || 0);
        if (width < 1 || height < 1 || typeof MG === 'undefined') {
            return;
        }
        MG.data_graphic({ data: PrincipalStrainWidget.points(this.angles), target: this.plot[0], width, height,
                          top: 20, right: 40, bottom: 60, left: 60, x_accessor: 'angle', y_accessor: 'damage',
                          x_label: 'Angle', y_label: 'Damage', interpolate: 'linear', show_rollover_text: true,
                          transition_on_update: false });
    }

    resizeAndRedraw() {
        this.requestDraw();
        return Promise.resolve();
    }

    clean() {
        if (this.frameId !== null) {
            cancelAnimationFrame(this.frameId);
            this.frameId = null;
        }
        super.clean();
    }

    toJSON() {
        const streams = ValueWidget.streamNames(this.streams);
        return { streams, config: this.config };
    }

    restoreJSON(data) {
        if (data && data.config) {
            this.configure(data.config);
        }
        ValueWidget.restoreStreams(this, data && data.streams);
        return Promise.resolve();
    }
};
PrincipalStrainWidget.CHANNEL_MARK = 'damage_structuralHealth_angle';
