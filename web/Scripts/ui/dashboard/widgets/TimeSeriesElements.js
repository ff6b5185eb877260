// Elements of a time-series graph's header that are plain markup: the help panel of its Help task, a table of
// what each mouse, touch and key action does.
'use strict';

const TimeSeriesElements = {
    // `sections`: [title, [[action, how], ...]] pairs.
    helpPanel(sections) {
        const help = jQuery('<div class="widget-task-dropdown graph-help" style="display: none;"></div>');
        for (const [title, rows] of sections) {
            const table = jQuery('<table class="table table-condensed"></table>')
                .append(jQuery('<tr></tr>').append(jQuery('<th colspan="2"></th>').text(title)));
            for (const [action, how] of rows) {
                table.append(jQuery('<tr></tr>').append(jQuery('<td></td>').text(action), jQuery('<td></td>').text(how)));
            }
            help.append(table);
        }
        return help;
    },
};
Object.freeze(TimeSeriesElements);
