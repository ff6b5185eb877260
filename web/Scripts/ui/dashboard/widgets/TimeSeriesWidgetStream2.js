// A graph stream in the WebGL 2 record layout.
'use strict';

class TimeSeriesWidgetStream2 extends TimeSeriesWidgetStream {
    constructor(graph, stream, colorIndex) {
        super(graph, stream, colorIndex, TimeSeriesFetch2);
    }
}
