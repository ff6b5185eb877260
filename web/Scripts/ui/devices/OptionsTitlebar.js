// The title bar of the options menu and of every option screen: a title, a description and the breadcrumbs that
// lead back (crumbs with an action are links).
'use strict';

class BreadCrumb {
    constructor(name, func = null) {
        this.name = name;
        this.func = typeof func === 'function' ? func : null;
        Object.freeze(this);
    }
}
Object.freeze(BreadCrumb);

class OptionsTitleBar {
    constructor(parent, title, description, crumbs = []) {
        this.element = jQuery('<div class="options-title-bar"></div>');
        this.crumbList = jQuery('<ol class="breadcrumb"></ol>');
        this.titleElement = jQuery('<h3 class="options-title"></h3>').text(title);
        this.descriptionElement = jQuery('<p class="options-description"></p>').text(description);
        this.crumbs = [];
        this.element.append(this.crumbList, this.titleElement, this.descriptionElement);
        jQuery(parent).prepend(this.element);
        this.updateBreadcrumbs(crumbs);
        Object.seal(this);
    }

    addBreadcrumb(crumb) {
        this.crumbs.push(crumb);
        this._draw();
    }

    updateBreadcrumbs(crumbs) {
        if (!crumbs || crumbs.length === 0) {
            return;
        }
        this.crumbs = crumbs.slice();
        this._draw();
    }

    _draw() {
        this.crumbList.empty();
        this.crumbs.forEach((crumb, index) => {
            const item = jQuery('<li></li>');
            if (crumb.func && index < this.crumbs.length - 1) {
                item.append(jQuery('<a href="#"></a>').text(crumb.name).on('click', (event) => {
                    event.preventDefault();
                    crumb.func();
                }));
            } else {
                item.addClass('active').text(crumb.name);
            }
            this.crumbList.append(item);
        });
    }

    clean() {
        this.element.remove();
    }
}
Object.freeze(OptionsTitleBar);
