// The offscreen platform's font set-up keeps a cache for the process's life.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
