/*
 * Raises errors as Error objects that pair a number with a German description, and turns an
 * exception already in flight back into such an object. Both ways draw on the same table of
 * default texts.
 */
#include <kestwick/base/Error.h>

#include <exception>
#include <new>

namespace kestwick {

namespace {
// The texts are string literals, so the returned pointer stays valid. A number without a case gets
// the general text, but the thrown Error still carries the number itself.
const char* DefaultDescription(int32_t number) {
    switch (number) {
    case err::kInvalidArgument: return "Ungültiger Prozeduraufruf oder ungültiges Argument";
    case err::kOverflow: return "Überlauf";
    case err::kOutOfMemory: return "Nicht genügend Speicher";
    case err::kInternal: return "Interner Fehler";
    case err::kInvalidPosition: return "Index außerhalb des gültigen Bereichs";
    case err::kTypeMismatch: return "Typen unverträglich";
    case err::kFileNotFound: return "Datei nicht gefunden";
    case err::kFileAlreadyOpen: return "Datei bereits geöffnet";
    case err::kInputPastEnd: return "Einlesen hinter Dateiende";
    case err::kPermissionDenied: return "Zugriff verweigert";
    case err::kPathFileAccess: return "Fehler beim Zugriff auf Pfad/Datei";
    case err::kMissingObject: return "Objektvariable nicht festgelegt";
    case err::kKeyAlreadyPresent: return "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet";
    default: return "Anwendungs- oder objektdefinierter Fehler";
    }
}
}  // namespace

void ThrowError(int32_t number) { throw Error(number, DefaultDescription(number)); }

void ThrowError(int32_t number, std::string description) { throw Error(number, std::move(description)); }

// Call it only while an exception is being handled, since the bare throw ends the program when
// there is none to rethrow.
Error CurrentError() noexcept {
    try {
        throw;
    } catch (const Error& error) {
        // Handlers are tried in order, so std::bad_alloc has to come before its base
        // std::exception or it would be reported as an internal error.
        return error;
    } catch (const std::bad_alloc&) {
        return Error(err::kOutOfMemory, DefaultDescription(err::kOutOfMemory));
    } catch (const std::exception& other) {
        return Error(err::kInternal, std::string(DefaultDescription(err::kInternal)) + ": " + other.what());
    } catch (...) {
        return Error(err::kInternal, DefaultDescription(err::kInternal));
    }
}

}  // namespace kestwick
