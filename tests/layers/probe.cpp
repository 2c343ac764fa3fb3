// Compiled once per pair of layers, with the include roots of the layer named by
// the target: VENNAMOR_PROBE_HEADER is a header of another layer.
#include VENNAMOR_PROBE_HEADER
