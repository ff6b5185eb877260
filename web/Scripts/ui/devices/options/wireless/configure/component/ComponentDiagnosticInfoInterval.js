// "Diagnostic Info Interval": how often the node reports its diagnostics, in every mode; 0 is off.
'use strict';

class NodeConfigDiagnosticInfoInterval extends NodeNumberSetting {
    constructor(parent) {
        const D = NodeConfigDiagnosticInfoInterval;
        super(parent, 'diagnosticInfoInterval', 'Diagnostic Info Interval', 'node-config-diagnostic-interval',
              'DIAGNOSTIC_INTERVAL', {
                  sortOrder: 20, unit: 'second(s)', min: D.VALUE_MIN, max: D.VALUE_MAX, offValue: D.VALUE_DISABLED,
                  offShows: D.VALUE_MIN, checkWhileOff: true, invalidText: 'Invalid entry',
                  help: 'How often the Node reports its diagnostic information, in every mode.',
              });
    }

    static applicable(features) {
        return Boolean(features.supports.diagnosticInfo);
    }
}
NodeConfigDiagnosticInfoInterval.VALUE_MIN = 10;
NodeConfigDiagnosticInfoInterval.VALUE_MAX = 64800;
NodeConfigDiagnosticInfoInterval.VALUE_DISABLED = 0;
Object.freeze(NodeConfigDiagnosticInfoInterval);
