#pragma once
// The workstation's book label option (the settings row CBBOOK): whether a
// book's label is offered for printing when it is saved. The settings window
// sets it; the book window reads it.

namespace store {
class DataModule;
}

namespace app {

// "Save": CBBOOK becomes "Y" or empty; false (nothing written) without the row.
bool saveLabelOption(store::DataModule& data, bool ticked);
// Whether CBBOOK exists and is non-blank.
bool labelOptionTicked(store::DataModule& data);

}  // namespace app
