// A version number major.minor[.patch], as the page, the device library and the cloud service report them.
'use strict';

class Version {
    constructor(...args) {
        this.major = null;
        this.minor = null;
        this.patch = null;
        if (args.length === 1 && typeof args[0] === 'string') {
            this._parse(args[0]);
        } else if (args.length >= 2 && typeof args[0] === 'number' && typeof args[1] === 'number') {
            this.major = args[0];
            this.minor = args[1];
            if (typeof args[2] === 'number') {
                this.patch = args[2];
            }
        }
        Object.seal(this);
    }

    _parse(text) {
        if (!/\.\d+$/.test(text)) {
            return;
        }
        const match = /^(\d+)\.(\d+)(?:\.(\d+))?/.exec(text);
        if (!match) {
            throw new Error(`Invalid version text: ${text}`);
        }
        this.major = Number(match[1]);
        this.minor = Number(match[2]);
        if (match[3] !== undefined) {
            this.patch = Number(match[3]);
        }
    }

    toString() {
        if (this.major === null || this.minor === null) {
            throw new Error('Unable to stringify uninitialized Version');
        }
        return this.patch === null ? `${this.major}.${this.minor}` : `${this.major}.${this.minor}.${this.patch}`;
    }
}
Object.seal(Version);
