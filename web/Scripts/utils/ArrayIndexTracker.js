// An array whose items are told their position whenever it changes, so that each item can address itself
// by index (data widgets stream under the index of their slot).
'use strict';

class ArrayIndexTracker extends Array {
    constructor() {
        const items = [];
        Object.setPrototypeOf(items, new.target ? new.target.prototype : ArrayIndexTracker.prototype);
        return items;
    }

    // Array methods that build new arrays (slice, map, filter) give plain arrays.
    static get [Symbol.species]() {
        return Array;
    }

    addItem(item) {
        this.push(item);
        const index = this.length - 1;
        if (item && typeof item.setRepoIndex === 'function') {
            return item.setRepoIndex(index);
        }
        console.error(`Item in ${this.constructor.name} does not contain the function setRepoIndex(integer). ` +
                      'Cannot set the index of the item.');
        return Promise.resolve();
    }

    delItem(begin, count = 1) {
        if (begin === undefined) {
            throw new Error('Repo#delItem.begin is not defined. Cannot evalulate.');
        }
        const removed = this.slice(begin, begin + count);
        for (let i = begin + count; i < this.length; ++i) {
            this[i - count] = this[i];
            this.updateItemIndex(i - count);
        }
        this.length -= count;
        return removed;
    }

    updateItemIndex(index) {
        const item = this[index];
        if (item && typeof item.updateRepoIndex === 'function') {
            return item.updateRepoIndex(index);
        }
        console.error(`Item in ${this.constructor.name} does not contain the function updateRepoIndex(integer). ` +
                      'Cannot update the index of the item.');
        return Promise.resolve();
    }
}
Object.freeze(ArrayIndexTracker);
Object.freeze(ArrayIndexTracker.prototype);
