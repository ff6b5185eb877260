// The notes widget: rich text edited in place and exported as an HTML file; of the statistics kind, it shows the
// statistics of a graph's streams over the graph's zoom range under the graph's picture.
'use strict';

var Notes = class Notes extends DataWidget {
    constructor(index, grid, gridster, placement) {
        super(index, grid, gridster, placement, quennix.widgetTypes.Notes);
        this.config = { title: 'Notes', content: Notes.DEFAULT_CONTENT };
        this.titleElement.text(this.config.title);
        this.notesType = null;
        this.calvex = null;
        this.calvexStreams = [];
        this.timeBox = null;
        this.editing = false;
        this.content = jQuery('<div class="notes-content"></div>').html(this.config.content);
        this.spinner = jQuery('<div class="notes-spinner" style="display: none;"></div>');
        this.body.addClass('notes-body').append(this.content, this.spinner);
        this.body.on('dblclick', () => this.openEditor());
        const close = this.tasks.find((task) => task.element.attr('data-task') === 'close');
        if (close) {
            close.element.off('click').on('click', (event) => {
                event.stopPropagation();
                this.confirmClose();
            });
        }
        this.addTask(new WidgetTask(this, 'icon-download', 'Export Notes', () => this.exportNotes(), 'export'));
    }

    defaultSize() {
        return { width: 18, height: 18, minWidth: 12, minHeight: 12 };
    }

    get maxStreams() {
        return 0;
    }

    configure(config) {
        const report = super.configure(config);
        if (config.content !== undefined && !this.editing) {
            this.content.html(this.config.content);
        }
        return report;
    }

    restoreJSON(data) {
        if (data && data.config) {
            this.configure(data.config);
        }
        return Promise.resolve();
    }

    toJSON() {
        return { config: this.config };
    }

    // ---- Editing ----

    openEditor() {
        if (this.editing || typeof this.content.summernote !== 'function') {
            return;
        }
        this.editing = true;
        const width = this.body.width() || 0;
        this.content.summernote({
            focus: true,
            height: Math.max((this.body.height() || 0) - (width < 635 ? 100 : 60), 50),
            toolbar: Notes.TOOLBAR,
            callbacks: {
                onChange: (contents) => {
                    this.config.content = contents;
                    quennix.saveDashboardState();
                },
            },
        });
    }

    closeEditor() {
        if (!this.editing) {
            return;
        }
        this.editing = false;
        this.config.content = this.content.summernote('code');
        this.content.summernote('destroy');
        this.content.html(this.config.content);
        quennix.saveDashboardState();
    }

    // Kept open while text is selected, so that a click into the toolbar's pop-ups does not end the edit.
    onDeactivated() {
        const selection = typeof window !== 'undefined' && window.getSelection ? window.getSelection() : null;
        if (selection && !selection.isCollapsed) {
            return;
        }
        this.closeEditor();
    }

    animateStart() {
        this.closeEditor();
    }

    resizeAndRedraw() {
        this.closeEditor();
        return Promise.resolve();
    }

    confirmClose() {
        const text = jQuery('<div></div>').append(
            jQuery('<p></p>').text('This Notes Widget may consist of important information.'),
            jQuery('<p></p>').text('Deleting it cannot be undone. Do you wish to continue?'));
        return DataWidgetArea.dialog('Delete Notes Widget', text, ['Delete this Notes Widget', 'Cancel'])
            .then((choice) => {
                if (choice === 'Delete this Notes Widget') {
                    this.grid.removeWidget(this.index);
                }
            });
    }

    clean() {
        if (this.editing) {
            this.content.summernote('destroy');
            this.editing = false;
        }
        if (this.calvex) {
            this.calvex.clean();
            this.calvex = null;
        }
        this.body.off();
        super.clean();
    }

    // ---- Export ----

    // The file's text: the content in a page, with "https:" before the first protocol-relative source.
    static exportBody(content) {
        const fixed = String(content).replace(/(\bsrc\s*=\s*["']?)\/\//i, '$1https://');
        return `<html><body>${fixed}</body></html>`;
    }

    exportNotes() {
        if (this.editing) {
            this.config.content = this.content.summernote('code');
        }
        const types = [{ filterLabel: 'HTML files', filterExtension: '*.html' },
                       { filterLabel: 'All files', filterExtension: '*.*' }];
        return quennix.api_fileSaveDialog('Notes Export File', 'Save', `${this.config.title}.html`, '*.html', types, 0)
            .then((reply) => {
                if (reply.canceled) {
                    return null;
                }
                const path = reply.filePath;
                return quennix.api_exportNotes(path, Notes.exportBody(this.config.content)).then(() => {
                    this.exported(path);
                    return path;
                });
            })
            .catch((error) => {
                console.error(error);
                Utils.createGritterError('Export Failed', 'Unable to Complete Export');
                return null;
            });
    }

    exported(path) {
        const folder = path.slice(0, path.lastIndexOf('/') + 1);
        const text = jQuery('<div></div>').append(
            jQuery('<p></p>').text(`Successfully exported to ${path}.`),
            jQuery('<button type="button" class="btn btn-default btn-xs export-browse">Browse to folder</button>'),
            ' ',
            jQuery('<button type="button" class="btn btn-default btn-xs export-open">Open file</button>'));
        const id = Utils.createGritterSuccess('Notes Export Complete', text.html());
        const notice = jQuery(`#gritter-item-${id}`);
        notice.find('.export-browse').on('click', () => quennix.api_externalUrl(`file://${folder}`)
            .catch((error) => console.error(error)));
        notice.find('.export-open').on('click', () => quennix.api_externalUrl(`file://${path}`)
            .catch((error) => console.error(error)));
    }

    // ---- Statistics ----

    setType(type) {
        this.notesType = type;
    }

    setStreams(streams) {
        this.calvexStreams = Array.from(streams);
    }

    setTimeBox(start, end) {
        this.timeBox = { start, end };
    }

    // Blends the graph's two pictures into one, then fetches and shows the statistics.
    initCalvex(image) {
        this.config.content = '';
        this.content.empty();
        this.spinner.text('Calculating Stats').show();
        return Notes.blendImages(image).then((picture) => {
            this.calvex = new CalvexStreams(this, Notes.STATS_PROCESSOR);
            for (const stream of this.calvexStreams) {
                this.calvex.add(stream);
            }
            this.calvex.setTimeBox(this.timeBox.start, this.timeBox.end);
            return this.calvex.fetch().then((results) => {
                this.showContent(Notes.statsContent(results, this.timeBox.start, this.timeBox.end, picture));
            });
        }).catch((error) => {
            this.showContent(Utils.escapeHtml(error && error.message ? error.message : String(error)));
        }).finally(() => {
            this.spinner.hide();
            if (this.calvex) {
                this.calvex.clean();
                this.calvex = null;
            }
        });
    }

    showContent(html) {
        this.config.content = html;
        this.content.html(html);
        quennix.saveDashboardState();
    }

    // {graphImage, textImage, height, width, overOffsets, zoomOffsets, showOverview} to one data URL; without the
    // overview the height loses its top and bottom offsets.
    static blendImages(image) {
        if (!image || typeof document === 'undefined') {
            return Promise.resolve(null);
        }
        const load = (url) => new Promise((resolve, reject) => {
            const element = new Image();
            element.onload = () => resolve(element);
            element.onerror = () => reject(new Error('the graph\'s picture could not be read'));
            element.src = url;
        });
        return Promise.all([load(image.graphImage), load(image.textImage)]).then(([graph, text]) => {
            const offsets = image.overOffsets || { top: 0, bottom: 0 };
            const height = image.showOverview ? image.height - (offsets.top || 0) - (offsets.bottom || 0)
                : image.height;
            const canvas = document.createElement('canvas');
            canvas.width = image.width;
            canvas.height = Math.max(height, 1);
            const context = canvas.getContext('2d');
            const top = image.showOverview ? -(offsets.top || 0) : 0;
            context.drawImage(graph, 0, top);
            context.drawImage(text, 0, top);
            return canvas.toDataURL('image/png');
        });
    }

    // Below 1000 ms in milliseconds, below 60 s in seconds, below 60 min in minutes, below 24 h in hours, else in
    // days; three decimals.
    static durationText(ms) {
        const units = [[1, 1000, 'milliseconds'], [1000, 60000, 'seconds'], [60000, 3600000, 'minutes'],
                       [3600000, 86400000, 'hours']];
        for (const [size, below, name] of units) {
            if (ms < below) {
                return `${(ms / size).toFixed(3)} ${name}`;
            }
        }
        return `${(ms / 86400000).toFixed(3)} days`;
    }

    static timeText(timestamp, withFraction = false) {
        if (!timestamp) {
            return 'N/A';
        }
        const stamp = timestamp instanceof NerimTimestamp ? timestamp : new NerimTimestamp(timestamp);
        return withFraction ? `${stamp.strftime('%b %d %Y %H:%M:%S.')}${stamp.nanoRemainderStr}`
            : stamp.strftime('%b %d %Y %H:%M:%S');
    }

    // The note's HTML for the results ({sensor, channel, data: {stats}} per stream); names go in as text.
    static statsContent(results, start, end, picture) {
        const e = Utils.escapeHtml;
        const begin = start instanceof NerimTimestamp ? start : new NerimTimestamp(start);
        const finish = end instanceof NerimTimestamp ? end : new NerimTimestamp(end);
        const ms = Number(finish._exact - begin._exact) / 1e6;
        const parts = [];
        if (picture) {
            parts.push(`<div><img src="${e(picture)}" style="width: 75%;"></div>`);
        }
        parts.push(`<p><b>Time Range:</b> ${e(Notes.durationText(ms))}</p>`,
                   `<p>${e(Notes.timeText(begin))} - ${e(Notes.timeText(finish))}</p>`);
        const shown = results.filter((result) => result.data && result.data.stats && result.data.stats.count > 0);
        if (shown.length === 0) {
            parts.push('<p>No data found for the selected channel(s) within this time range.</p>');
        }
        for (const { sensor, channel, data } of shown) {
            const s = data.stats;
            const line = (label, value) => `<li>${label} ${e(String(value))}</li>`;
            const lines = [line('Number of Points:', s.count), line('Average:', s.average),
                           line('Max:', `${s.max} (${Notes.timeText(s.maxTS, true)})`),
                           line('Min:', `${s.min} (${Notes.timeText(s.minTS, true)})`),
                           line('Peak To Peak:', s.peakToPeak), line('RMS:', s.rms),
                           line('Standard Deviation:', s.stdDev)];
            if (s.nanCount > 0) {
                lines.push(line('NaN values left out:', s.nanCount));
            }
            parts.push(`<p><b><u>${e(sensor)} - ${e(channel)}</u></b></p><ul>${lines.join('')}</ul>`);
        }
        return parts.join('');
    }
};
Notes.DEFAULT_CONTENT = '<div>Double Click to Edit Notes</div>';
Notes.STATS_TYPE = 'ME_STATS';
Notes.STATS_PROCESSOR = 'Scripts/ui/dashboard/widgets/StatsProcessor.js';
Notes.TOOLBAR = Object.freeze([
    ['style', ['style']], ['font', ['bold', 'italic', 'underline']], ['fontname', ['fontname']], ['color', ['color']],
    ['para', ['ul', 'ol', 'paragraph']], ['table', ['table']], ['insert', ['link', 'picture', 'video']],
]);
