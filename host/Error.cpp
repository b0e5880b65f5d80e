/*
 * Raises numbered errors with a default or a given text, and turns the exception being handled
 * back into such an error, so that a catch-all block gets a number and a description whatever was
 * thrown.
 */
#include "host/Error.h"

#include <exception>
#include <new>

namespace kestwick {

namespace {
const char* DefaultDescription(int32_t number) {
    switch (number) {
    case err::InvalidArgument: return "Ungültiger Prozeduraufruf oder ungültiges Argument";
    case err::Overflow: return "Überlauf";
    case err::OutOfMemory: return "Nicht genügend Speicher";
    case err::Internal: return "Interner Fehler";
    case err::InvalidPosition: return "Index außerhalb des gültigen Bereichs";
    case err::TypeMismatch: return "Typen unverträglich";
    case err::FileNotFound: return "Datei nicht gefunden";
    case err::FileAlreadyOpen: return "Datei bereits geöffnet";
    case err::InputPastEnd: return "Einlesen hinter Dateiende";
    case err::PermissionDenied: return "Zugriff verweigert";
    case err::PathFileAccess: return "Fehler beim Zugriff auf Pfad/Datei";
    case err::MissingObject: return "Objektvariable nicht festgelegt";
    case err::KeyAlreadyPresent: return "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet";
    // Any number without a case of its own still gets a text.
    default: return "Anwendungs- oder objektdefinierter Fehler";
    }
}
}  // namespace

void ThrowError(int32_t number) { throw Error(number, DefaultDescription(number)); }

void ThrowError(int32_t number, std::string description) { throw Error(number, std::move(description)); }

// Call it only inside a catch block: the bare throw rethrows the current exception to sort it by
// type, and with none active it ends in std::terminate.
Error CurrentError() noexcept {
    try {
        throw;
    } catch (const Error& error) {
        return error;
    } catch (const std::bad_alloc&) {
        // Must precede the std::exception handler, its base class, or memory shortage would be
        // reported as Internal.
        return Error(err::OutOfMemory, DefaultDescription(err::OutOfMemory));
    } catch (const std::exception& other) {
        // The what() text "x" gives "Interner Fehler: x".
        return Error(err::Internal, std::string(DefaultDescription(err::Internal)) + ": " + other.what());
    } catch (...) {
        return Error(err::Internal, DefaultDescription(err::Internal));
    }
}

}  // namespace kestwick
