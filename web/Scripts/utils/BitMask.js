// A 32-bit mask seen as an array of flags, as channel and configuration masks are edited in the pages.
'use strict';

class BitMask {
    constructor(value) {
        this.maxBits = 32;
        this.value = value;
        this.mask = [];
        for (let i = 0; i < this.maxBits; ++i) {
            this.mask.push((value & (1 << i)) !== 0);
        }
        Object.seal(this);
    }

    // Bit 31 makes the result negative, as JavaScript's 32-bit operators do.
    toMask() {
        let result = 0;
        this.mask.forEach((on, i) => {
            if (on) {
                result |= 1 << i;
            }
        });
        return result;
    }

    enabledCount() {
        return this.mask.filter((on) => on === true).length;
    }

    enabled(index) {
        return this.mask[index] === true;
    }

    enable(index, on) {
        if (index >= this.maxBits) {
            return;
        }
        this.mask[index] = on === null || on === undefined ? true : Boolean(on);
    }
}
Object.seal(BitMask);
Object.seal(BitMask.prototype);
