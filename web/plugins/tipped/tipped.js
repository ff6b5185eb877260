// Tooltips for the page, offering the calls the page makes of its tooltip library (create, remove, show,
// hide, hideAll) on top of Bootstrap's popover. The library itself is not in the package registry.
(function (window) {
    'use strict';
    const $ = window.jQuery;
    const instances = new Map();

    function resolve(target) {
        if (target && target.jquery) {
            return target.toArray();
        }
        if (typeof target === 'string') {
            return $(target).toArray();
        }
        return target ? [target] : [];
    }

    class Tip {
        constructor(element, content, options) {
            this.element = element;
            this.options = Object.assign({ position: 'top', showOn: 'mouseenter', hideOn: 'mouseleave', size: 'medium',
                                           skin: 'dark', hideOnClickOutside: false, hideOthers: false }, options);
            const skin = `tpd-skin-${this.options.skin} tpd-size-${this.options.size}`;
            $(element).popover({
                content: content,
                html: true,
                placement: this.options.position,
                trigger: 'manual',
                container: 'body',
                template: `<div class="popover tpd-tooltip ${skin}" role="tooltip"><div class="arrow"></div>` +
                          '<div class="popover-content"></div></div>',
            });
            this.visible = false;
            this.onShowEvent = () => (this.options.showOn === this.options.hideOn && this.visible ? this.hide()
                                                                                                 : this.show());
            this.onHideEvent = () => this.hide();
            this.onOutside = (event) => {
                const tip = $(element).data('bs.popover');
                const inTip = tip && tip.$tip && $.contains(tip.$tip[0], event.target);
                if (this.visible && !inTip && event.target !== element && !$.contains(element, event.target)) {
                    this.hide();
                }
            };
            $(element).on(`${this.options.showOn}.tipped`, this.onShowEvent);
            if (this.options.hideOn !== this.options.showOn) {
                $(element).on(`${this.options.hideOn}.tipped`, this.onHideEvent);
            }
            if (this.options.hideOnClickOutside) {
                $(document).on('click', this.onOutside);
            }
        }

        show() {
            if (this.options.hideOthers) {
                instances.forEach((other) => other !== this && other.hide());
            }
            $(this.element).popover('show');
            this.visible = true;
            if (typeof this.options.onShow === 'function') {
                this.options.onShow(this.element);
            }
        }

        hide() {
            if (this.visible) {
                $(this.element).popover('hide');
                this.visible = false;
            }
        }

        remove() {
            this.hide();
            $(this.element).off('.tipped').popover('destroy');
            $(document).off('click', this.onOutside);
            instances.delete(this.element);
        }
    }

    const Tipped = {
        create(target, content, options) {
            const tips = resolve(target).map((element) => {
                if (instances.has(element)) {
                    instances.get(element).remove();
                }
                const tip = new Tip(element, content, options);
                instances.set(element, tip);
                return tip;
            });
            return { tooltips: tips, show: () => tips.forEach((t) => t.show()), hide: () => tips.forEach((t) => t.hide()),
                     remove: () => tips.forEach((t) => t.remove()) };
        },
        get(target) {
            return resolve(target).map((element) => instances.get(element)).filter(Boolean);
        },
        show(target) {
            Tipped.get(target).forEach((tip) => tip.show());
        },
        hide(target) {
            Tipped.get(target).forEach((tip) => tip.hide());
        },
        remove(target) {
            Tipped.get(target).forEach((tip) => tip.remove());
        },
        hideAll() {
            instances.forEach((tip) => tip.hide());
        },
        visible(target) {
            return Tipped.get(target).some((tip) => tip.visible);
        },
    };
    window.Tipped = Tipped;
})(window);
