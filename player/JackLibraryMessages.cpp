#include "player/JackLibraryMessages.h"

#include <dlfcn.h>

namespace
{
    void dropMessage (const char*) {}

    using SetPrinter = void (*) (void (*) (const char*));

    bool replacePrinters ()
    {
        // The names JUCE loads the library by, in its order. The handle stays open: JUCE's own load then finds
        // this same library, with the printers already replaced.
        void* library = dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            library = dlopen ("libjack.so", RTLD_LAZY);
        if (library == nullptr)
            return false;

        auto* setError = reinterpret_cast<SetPrinter> (dlsym (library, "jack_set_error_function"));
        auto* setInfo = reinterpret_cast<SetPrinter> (dlsym (library, "jack_set_info_function"));
        if (setError != nullptr)
            setError (dropMessage);
        if (setInfo != nullptr)
            setInfo (dropMessage);
        return setError != nullptr && setInfo != nullptr;
    }
} // namespace

bool JackLibraryMessages::quiet ()
{
    static const bool replaced = replacePrinters ();
    return replaced;
}
