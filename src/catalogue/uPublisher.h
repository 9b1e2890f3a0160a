#pragma once
// TfrmPublisher: the publisher organizer: renames the publisher passed in everywhere or deletes it
// when unused. Opened with kind "2" it works on the digital publishers and items.

#include "catalogue/uNameOrganizer.h"

class TfrmPublisher : public NameOrganizer {
public:
    TfrmPublisher(ui::AppContext& ctx, const QString& kind, const QString& value,
                  QWidget* parent = nullptr)
        : NameOrganizer(ctx,
                        kind == "2" ? catalogue::kDigitalPublisherList : catalogue::kPublisherList,
                        kind, value, parent) {}
};
