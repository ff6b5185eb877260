// "User Inactivity Timeout": an idle node goes to sleep after this long without commands; off (65535) keeps it idle.
'use strict';

class NodeConfigInactivityTimeout extends NodeNumberSetting {
    constructor(parent) {
        const limits = parent.features.inactivityTimeout;
        super(parent, 'inactivityTimeout', 'User Inactivity Timeout', 'node-config-inactivity-timeout',
              'INACTIVITY_TIMEOUT', {
                  sortOrder: 20, unit: 'second(s)', min: limits.min, max: limits.max, offValue: 0xffff,
                  defaultOn: limits.max,
                  help: 'An idle Node goes to sleep when it has received no command for this time. ' +
                        'Off keeps the Node idle.',
              });
    }
}
Object.freeze(NodeConfigInactivityTimeout);
