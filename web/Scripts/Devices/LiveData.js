// Live data from the backend: each push sets the "data-items" attribute of the hidden #liveData element to a JSON
// array of items, each for one sensor's jsonHandler, ["<sensor name>", data], or for one of its streams',
// ["<sensor name>", "<channel name>", "<stream type>", data]. They come as an attribute
// and not as a script because a script would be compiled, and what the compiler keeps of hundreds of pushes a
// second made the page's collections long enough to hold live data up.
'use strict';

class LiveData {
    // Hands every value the attribute takes to `receive`, in order; the records of one batch name the value each
    // replaced, so values set in one turn of the page are not lost.
    static watch(element, receive = (items) => LiveData.receive(items)) {
        const observer = new MutationObserver((records) => {
            const values = [];
            for (let i = 1; i < records.length; ++i) {
                values.push(records[i].oldValue);
            }
            values.push(element.getAttribute('data-items'));
            for (const value of values) {
                if (value) {
                    receive(JSON.parse(value));
                }
            }
        });
        observer.observe(element, { attributes: true, attributeFilter: ['data-items'], attributeOldValue: true });
        return observer;
    }

    // A handler that throws still lets the others have their data, and its error reaches the page's handling.
    static receive(items, sensors = quennix.deviceHierarchy.local?.sensors ?? {}) {
        for (const item of items) {
            try {
                if (item.length === 4) {
                    const [name, channel, type, data] = item;
                    sensors[name]?.channels?.[channel]?.streams?.[type]?.jsonHandler(data);
                } else {
                    const [name, data] = item;
                    sensors[name]?.jsonHandler(data);
                }
            } catch (error) {
                setTimeout(() => {
                    throw error;
                });
            }
        }
    }
}

Object.freeze(LiveData.prototype);
Object.freeze(LiveData);
