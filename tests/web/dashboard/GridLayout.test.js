// The dashboard layout that is saved: widgets that overlap are moved down to the first rows where they fit, in the
// live grid's document and in the documents of the dashboards not shown.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScripts, pageEval } = require('../support/page.js');
const { fakeJquery, same } = require('../support/widgets.js');

function load() {
    const page = loadPageScripts(['Scripts/ui/dashboard/Grid.js', 'Scripts/ui/dashboard/DataWidgetArea.js'],
                                 { jQuery: fakeJquery() });
    return (name) => pageEval(page, name);
}

const at = (index, col, row, size_x, size_y) => ({ index, col, row, size_x, size_y });

function overlapping(placements) {
    const pairs = [];
    placements.forEach((a, i) => placements.slice(i + 1).forEach((b) => {
        if (a.col < b.col + b.size_x && b.col < a.col + a.size_x && a.row < b.row + b.size_y && b.row < a.row + a.size_y) {
            pairs.push([a.index, b.index]);
        }
    }));
    return pairs;
}

test('overlapping placements move down to the first rows where they fit; the rest stay', () => {
    const Grid = load()('Grid');
    const cases = [
        ['apart: as they are', [at(0, 1, 1, 18, 18), at(1, 19, 1, 18, 6), at(2, 19, 7, 6, 6)], [1, 1, 7]],
        ['on the same cell: the later one goes below', [at(0, 1, 1, 12, 6), at(1, 1, 1, 12, 6)], [1, 7]],
        ['the one higher up stays, whatever the order', [at(0, 1, 5, 12, 6), at(1, 5, 1, 12, 6)], [7, 1]],
        ['in one row the one further left stays', [at(0, 9, 1, 12, 6), at(1, 1, 1, 12, 6)], [7, 1]],
        ['pushed past the next one down as well', [at(0, 1, 1, 18, 18), at(1, 1, 10, 12, 6), at(2, 1, 19, 18, 4)],
         [1, 23, 19]],
        ['into a gap that holds it', [at(0, 1, 1, 12, 6), at(1, 1, 13, 12, 6), at(2, 1, 3, 12, 6)], [1, 13, 7]],
        ['past a gap too small', [at(0, 1, 1, 12, 6), at(1, 1, 10, 12, 6), at(2, 1, 3, 12, 6)], [1, 10, 16]],
        ['a column apart is apart', [at(0, 1, 1, 12, 6), at(1, 13, 1, 12, 6)], [1, 1]],
    ];
    for (const [name, placements, rows] of cases) {
        const got = Grid.withoutOverlaps(placements);
        same(got.map((p) => p.row), rows, name);
        same(got.map((p) => [p.index, p.col, p.size_x, p.size_y]), placements.map((p) => [p.index, p.col, p.size_x, p.size_y]),
             `${name}: only rows change, in the document's order`);
        same(overlapping(got), [], `${name}: none overlap`);
    }
    assert.deepEqual(Grid.withoutOverlaps([]), []);
    assert.equal(Grid.withoutOverlaps(undefined), undefined, 'a grid document without placements stays so');

    // Layouts as a grid library that lost track of its cells leaves them: none overlaps afterwards, and nothing
    // moves up or sideways.
    let seed = 7;
    const random = (n) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return Math.floor((seed / 2147483648) * n);
    };
    for (let round = 0; round < 200; ++round) {
        const placements = Array.from({ length: 13 + random(8) }, (v, index) => {
            const size_x = 6 + random(13);
            return at(index, 1 + random(37 - size_x), 1 + random(40), size_x, 6 + random(13));
        });
        const got = Grid.withoutOverlaps(placements);
        same(overlapping(got), [], `round ${round}`);
        got.forEach((p, i) => assert.ok(p.row >= placements[i].row && p.col === placements[i].col, `round ${round}`));
    }
});

test('the live grid and the dashboards not shown are saved without overlapping widgets', () => {
    const g = load();
    const Grid = g('Grid');
    // A live grid whose widgets' cells, as the grid library left them on their elements, overlap.
    const element = (cells) => ({ attr: (name) => ({ 'data-col': cells[0], 'data-row': cells[1], 'data-sizex': cells[2],
                                                     'data-sizey': cells[3] })[name] });
    const grid = Object.create(Grid.prototype);
    grid.dataWidgets = {
        0: { element: element([1, 1, 18, 18]), type: { key: 'Notes' }, toJSON: () => ({}) },
        1: { element: element([1, 1, 16, 10]), type: { key: 'Histogram' }, toJSON: () => ({}) },
    };
    same(grid.toJSON().gridster, [at(0, 1, 1, 18, 18), at(1, 1, 19, 16, 10)]);

    const area = new (g('DataWidgetArea'))();
    const overlaps = JSON.stringify({ gridster: [at(0, 1, 1, 12, 6), at(1, 1, 3, 12, 6)], widgets: {} });
    area.dashMap.set('dash1', { id: 'dash1', name: 'Loaded', gridJSON: overlaps, isLocked: false });
    area.dashMap.set('dash2', { id: 'dash2', name: 'Locked', gridJSON: '{"gridster":[],"widgets":{}}', isLocked: true,
                                previousGridJSON: overlaps });
    const saved = area.toJSON();
    same(saved.dashes.map((dash) => dash.grid.gridster.map((p) => p.row)), [[1, 7], [1, 7]]);
});
