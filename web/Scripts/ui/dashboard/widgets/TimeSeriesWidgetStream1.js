// A graph stream in the WebGL 1 record layout.
'use strict';

class TimeSeriesWidgetStream1 extends TimeSeriesWidgetStream {
    constructor(graph, stream, colorIndex) {
        super(graph, stream, colorIndex, TimeSeriesFetch1);
    }
}
