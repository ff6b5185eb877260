// The smallest configuration widget of an inertial screen: one configuration key and the widget holding it.
'use strict';

class InertialNodeConfigWidget {
    constructor(configKey, parent = null) {
        this.configKey = configKey;
        this.parent = parent;
    }

    applyPromise(promise) {
        return promise;
    }

    matchesConfigKey(key) {
        return key === this.configKey;
    }

    addUrlParams(keys) {
        keys.push(this.configKey);
    }
}
Object.freeze(InertialNodeConfigWidget);
