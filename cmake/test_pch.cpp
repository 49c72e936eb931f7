// The source that makes the tests' precompiled header (cmake/QuilloraTesting.cmake); it holds
// nothing of its own.
