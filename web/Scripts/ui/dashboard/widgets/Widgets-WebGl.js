// What the WebGL widgets' programs share: the projection of a view rectangle onto the canvas.
'use strict';

const WidgetsWebGl = Object.freeze({
    // Maps the shaders' -1..1 square onto the rectangle {left, right, top, bottom} of a W x H canvas.
    viewProjection(rect, width, height) {
        const glTop = height - rect.top;
        const glBottom = height - rect.bottom;
        const sx = (rect.right - rect.left) / width;
        const sy = (glTop - glBottom) / height;
        const tx = (rect.left + rect.right - width) / width;
        const ty = (glTop + glBottom - height) / height;
        return new Float32Array([sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1]);
    },

    // Canvas pixels from the bottom left onto clip space.
    pixelProjection(width, height) {
        return new Float32Array([2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1]);
    },
});
