// The base station's firmware upgrade screen: the wireless upgrade screen of NodeFirmwareUpgrade.js with one row,
// the base station itself.
'use strict';

class BaseFirmwareUpgradeRow extends WirelessFirmwareUpgradeRow {
    static RESTART_MS = 1000;
    static READ_ATTEMPTS = 3;
    static RETRY_MS = 100;

    constructor(baseStation, screen) {
        super(baseStation, screen);
        this.element.append(this.serialCell, this.typeCell, this.statusCell, this.currentCell, this.newCell);
    }

    readInfo(resetCache) {
        return this.device.api_vexaInfo(resetCache);
    }

    // A base station left in its bootloader answers nothing: the screen opens on what it last reported, so that
    // it can be upgraded again (the backend upgrades it by the model and microcontroller it last named).
    async readShownInfo() {
        try {
            return await this.readInfo(false);
        } catch (error) {
            if (!this.device.lastVexaInfo) {
                throw error;
            }
            return this.device.lastVexaInfo;
        }
    }

    modelNameOf(modelNumber) {
        return BaseStation.modelName(modelNumber);
    }

    get incompatible() {
        return Boolean(this.fwver) && this.fwver.major <= 2;
    }

    initUpgrade() {
        return this.device.api_initBaseFirmwareUpgrade(this.firmwareFile);
    }

    statusUpgrade() {
        return this.device.api_statusBaseFirmwareUpgrade();
    }

    terminateUpgrade() {
        return this.device.api_terminateBaseFirmwareUpgrade();
    }

    // The base station restarts into the new firmware first.
    async readInfoAfterUpgrade() {
        await Utils.delayedPromise(BaseFirmwareUpgradeRow.RESTART_MS);
        for (let attempt = 1; attempt <= BaseFirmwareUpgradeRow.READ_ATTEMPTS; ++attempt) {
            try {
                return await this.readInfo(true);
            } catch (error) {
                if (attempt < BaseFirmwareUpgradeRow.READ_ATTEMPTS) {
                    await Utils.delayedPromise(BaseFirmwareUpgradeRow.RETRY_MS);
                }
            }
        }
        return null;
    }
}
Object.freeze(BaseFirmwareUpgradeRow);

class BaseFirmwareUpgrade extends WirelessFirmwareUpgrade {
    constructor(parent, baseStations, refresh = null) {
        super(parent, 'BaseStation Firmware Upgrade', 'Upgrade the firmware of this BaseStation.', [], refresh,
              'Quennix cannot upgrade BaseStations with firmware version < 3.0.  Please use Fardosk to upgrade to 3.0 ' +
              'or greater.');
        for (const baseStation of baseStations || []) {
            const row = new BaseFirmwareUpgradeRow(baseStation, this);
            this.rows.set(row.key, row);
        }
    }

    get columns() {
        return [['Serial', 15], ['Type', 15], ['Status', 40], ['Current Version', 15], ['New Version', 15]];
    }
}
Object.freeze(BaseFirmwareUpgrade);
