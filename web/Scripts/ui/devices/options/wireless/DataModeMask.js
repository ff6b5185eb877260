// Which of a node's data modes are on: raw channels, derived channels, or both.
'use strict';

class DataModeMask {
    constructor(dataMode = null) {
        const modes = VEXA.WirelessTypes.DataMode;
        this.rawModeEnabled = dataMode === modes.raw || dataMode === modes.raw_derived;
        this.derivedModeEnabled = dataMode === modes.derived || dataMode === modes.raw_derived;
        Object.seal(this);
    }

    toDataModeEnum() {
        const modes = VEXA.WirelessTypes.DataMode;
        if (this.rawModeEnabled && this.derivedModeEnabled) {
            return modes.raw_derived;
        }
        if (this.rawModeEnabled) {
            return modes.raw;
        }
        return this.derivedModeEnabled ? modes.derived : modes.none;
    }
}
Object.freeze(DataModeMask);
