// Linked into a shared library together with the whole of one layer's
// library and nothing but the layers below it: a call that runs back up
// leaves a symbol undefined, and the link fails.
