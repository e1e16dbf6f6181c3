// The target that compiles the shared precompiled header needs a source of its own.
