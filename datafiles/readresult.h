#pragma once
// The outcome of reading a file, returned by every reader of documents and
// measured spectra. A reader that returns Failed has already told the user
// why through the message service where its format asks for a message (the
// import dispatcher adds "Unable to read file …" for the silent ones);
// Cancelled means the user declined a choice the file asked for, and nothing
// was changed.

enum class TReadResult { Failed, Ok, Cancelled };
