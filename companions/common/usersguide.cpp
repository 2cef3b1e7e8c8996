/*
 * Chooses the guide: the companion's own file in the manual folder, and Tarvex's users guide only
 * when the own file is missing and Tarvex's exists.
 */
#include "companions/common/usersguide.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"

#include <QFileInfo>
#include <QString>

namespace Companions {

std::string UsersGuide(const std::string& OwnGuideName)
{
    const std::string folder = Path ? Path->ManualPath : TPath::DefaultProgramPath();
    const std::string own = folder + OwnGuideName, tarvex = folder + "TARVEX-Users-Guide.pdf";
    // When neither exists, the own name is returned anyway.
    if (!QFileInfo::exists(QString::fromStdString(own)) && QFileInfo::exists(QString::fromStdString(tarvex)))
        return tarvex;
    return own;
}

} // namespace Companions
