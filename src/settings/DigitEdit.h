#pragma once

class QLineEdit;

// Passes what the user pastes or drops into the edit through the filter that typing goes
// through: of the inserted text, only the digits stay ("-5" gives "5", "0x6E" gives "06").
// Text set by the program is not filtered.
void FilterInsertedDigits(QLineEdit* Edit);

// The most characters the edit holds (typed, pasted or dropped), kept by the filter above in
// place of the edit's maxLength. Set by FilterInsertedDigits from the edit's maxLength.
void SetDigitLimit(QLineEdit* Edit, int Limit);
int DigitLimit(const QLineEdit* Edit);
