// "Check Radio Interval": how often a sleeping or sampling node listens for a set-to-idle command.
'use strict';

class NodeConfigCheckRadioInterval extends NodeNumberSetting {
    constructor(parent) {
        const limits = parent.features.checkRadioInterval;
        super(parent, 'checkRadioInterval', 'Check Radio Interval', 'node-config-check-radio-interval',
              'CHECK_RADIO_INTERVAL', {
                  sortOrder: 30, unit: 'second(s)', min: limits.min, max: limits.max, invalidText: 'Invalid entry',
                  help: 'How often a sleeping or sampling Node listens for a Set to Idle command. A longer interval ' +
                        'saves battery, but the Node takes longer to wake.',
              });
    }
}
Object.freeze(NodeConfigCheckRadioInterval);
