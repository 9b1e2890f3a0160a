#pragma once
// TfrmTITLE: the title organizer: renames a title in the title list and in every copy, or deletes
// an unused one. Opened with kind "2" it works on the digital titles and items.

#include "catalogue/uNameOrganizer.h"

class TfrmTITLE : public NameOrganizer {
public:
    TfrmTITLE(ui::AppContext& ctx, const QString& kind, const QString& value,
              QWidget* parent = nullptr)
        : NameOrganizer(ctx, kind == "2" ? catalogue::kDigitalTitleList : catalogue::kTitleList,
                        kind, value, parent) {}
};
