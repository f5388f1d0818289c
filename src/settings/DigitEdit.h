#pragma once

class QLineEdit;

// Passes what the user pastes or drops into the edit through the filter that typing goes
// through: of the inserted text, only the digits stay ("-5" gives "5", "0x6E" gives "06").
// Text set by the program is not filtered.
void FilterInsertedDigits(QLineEdit* Edit);
