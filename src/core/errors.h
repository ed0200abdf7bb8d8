// Failure kinds. Each carries a Spanish message; kind() names it in messages
// such as "ValueError: ..." that the pipeline shows for a failed file.
#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace quelmora {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* kind() const noexcept { return "Error"; }
};

// The program's own value errors: unknown bank name, unrecognised issuer,
// scanned PDF, protected PDF, malformed amount text.
class ValueError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ValueError"; }
};

// The PDF is encrypted and the password was missing or wrong.
class EncryptedPDFError : public ValueError {
public:
    using ValueError::ValueError;
};

// The PDF has no text layer (a scan).
class ScannedPDFError : public ValueError {
public:
    using ValueError::ValueError;
};

// The PDF reader could not open or read a document (damaged, not a PDF, ...).
class PdfError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PdfError"; }
};

// A parser met data it cannot accept (an impossible date in a header, ...).
class ParseError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ParseError"; }
};

// A workbook could not be written (folder not creatable, file not writable).
class ExportError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ExportError"; }
};

// The kind name of any failure, for "{kind}: {message}" texts. Value errors of
// every sort are named "ValueError".
std::string error_kind(const std::exception& e);

}  // namespace quelmora
