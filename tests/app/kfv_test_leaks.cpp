// The offscreen platform's font set-up keeps a cache for the process's life;
// Qt's print support, where a CUPS server answers (CI starts one), leaves
// libcups's PPD cache behind.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\nleak:libcups\n"; }
