// "Storage Limit Mode": what logging does when the node's memory is full.
'use strict';

class NodeConfigStorageLimitMode extends NodeSelectSetting {
    constructor(parent) {
        super(parent, 'storageLimitMode', 'Storage Limit Mode', 'node-config-storage-limit', 'STORAGE_LIMIT_MODE', {
            sortOrder: 30, width: '12em',
            help: '"Stop" ends logging and returns the Node to idle when its memory is full; "Overwrite" overwrites ' +
                  'the oldest data first.',
        });
    }

    static applicable(features) {
        return Boolean(features.supports.loggedData);
    }

    choices() {
        const labels = VEXA_LABELS.WirelessTypes.StorageLimitMode || {};
        return [...this.parent.features.storageLimitModes].map((mode) => [mode, labels[mode] || String(mode)]);
    }
}
Object.freeze(NodeConfigStorageLimitMode);
