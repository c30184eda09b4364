#include "app/info/KXClipInformationViewController.h"

namespace {
// General, User, File, Header, then the two selectable but unlisted ones.
const std::vector<KUEnumElementRef>& kxClipTabElements()
{
    static const std::vector<KUEnumElementRef> elements = [] {
        std::vector<KUEnumElementRef> made;
        for (const auto& [identifier, name] : {std::pair{"informationView_clipView_generalTab", "General"},
                                               {"informationView_clipView_userTab", "User"},
                                               {"informationView_clipView_fileTab", "File"},
                                               {"informationView_clipView_headerTab", "Header"},
                                               {"informationView_clipView_editorialTab", "Editorial"},
                                               {"informationView_clipView_genericTab", "Generic"}})
            made.push_back(KUEnumElement::sourceWithIdentifier(QString::fromLatin1(identifier), QString::fromLatin1(name), {}));
        return made;
    }();
    return elements;
}
constexpr int kxListedClipTabs = 4;
} // namespace

std::vector<KUEnumElementRef> KXClipInformationViewTab::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.insert(all.end(), kxClipTabElements().begin(), kxClipTabElements().begin() + kxListedClipTabs);
    return all;
}

const KUEnumElementRef& KXClipInformationViewTab::general()
{
    return kxClipTabElements()[0];
}

const KUEnumElementRef& KXClipInformationViewTab::user()
{
    return kxClipTabElements()[1];
}

const KUEnumElementRef& KXClipInformationViewTab::file()
{
    return kxClipTabElements()[2];
}

const KUEnumElementRef& KXClipInformationViewTab::header()
{
    return kxClipTabElements()[3];
}

const KUEnumElementRef& KXClipInformationViewTab::editorial()
{
    return kxClipTabElements()[4];
}

const KUEnumElementRef& KXClipInformationViewTab::generic()
{
    return kxClipTabElements()[5];
}

KXClipInformationViewController::KXClipInformationViewController()
    : mTab(KUEnum::create<KXClipInformationViewTab>(KXClipInformationViewTabDefaultsKey))
{
}
