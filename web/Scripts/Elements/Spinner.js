// The five-bar busy spinner with an optional line of text, and a mix-in that gives a page class its own spinner.
'use strict';

class Spinner {
    constructor(classId) {
        this.classId = classId;
        this.container = jQuery('<div></div>').addClass(`spinner-${classId}`);
        this.spinner = jQuery('<div></div>').addClass(`${classId} spinnerRect`);
        for (let bar = 1; bar <= 5; ++bar) {
            this.spinner.append(jQuery('<div></div>').addClass(`rect${bar}`));
        }
        this.text = jQuery('<p class="spinnerRect-text"></p>').hide();
        this.container.append(this.spinner, this.text);
        Object.seal(this);
    }

    appendTo(element) {
        this.container.appendTo(element);
        return this;
    }

    enable(duration = 200) {
        this.container.stop(true, true).fadeIn(duration);
    }

    // The fade's promise when asked for it, else one already resolved.
    disable(duration = 200, synchronous = false) {
        const faded = this.container.stop(true, true).fadeOut(duration).promise()
            .then(() => this.container.css('opacity', 1));
        return synchronous ? faded : Promise.resolve();
    }

    setText(words) {
        if (words) {
            this.text.text(words).stop(true, true).fadeIn(200);
        } else {
            this.text.stop(true, true).fadeOut(200);
        }
    }

    hide() {
        this.container.stop(true, true).hide();
    }

    kill() {
        return this.disable(0);
    }

    clean() {
        this.container.stop(true, true).remove();
    }

    // Gives `target` (a class) initSpinner, enableSpinner, disableSpinner, cleanSpinner and killSpinner. The
    // spinner is kept in the instance's `spinner` member, which a sealed class declares itself.
    static mixInto(target) {
        Object.assign(target.prototype, Spinner.MIXIN);
        return target;
    }
}

Spinner.MIXIN = Object.freeze({
    initSpinner(owner, classId) {
        this.spinner = new Spinner(classId).appendTo(owner);
        this.spinner.hide();
    },
    enableSpinner(duration) {
        this.spinner.enable(duration);
    },
    disableSpinner(duration, synchronous) {
        return this.spinner.disable(duration, synchronous);
    },
    cleanSpinner() {
        if (this.spinner) {
            this.spinner.clean();
            this.spinner = null;
        }
    },
    killSpinner() {
        return this.spinner ? this.spinner.kill() : Promise.resolve();
    },
});
Object.freeze(Spinner);
