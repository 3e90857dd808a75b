#pragma once

// What the tests of report scripts share: the program's answers for placeholders and a site
// that names a script in warnings.

#include "report/ReportScript.h"

#include <QHash>
#include <QString>

inline QString answer(const QString& name)
{
    static const QHash<QString, QString> answers = {
        {"a", "2"},          {"b", " 5 "},           {"n", "4"},   {"neg", "-3"},
        {"text", "wheel"},   {"quote", R"(say "hi"\)"}, {"comma", "460,5"},
    };
    return answers.value(name);
}

inline ReportScript::Site site(const QString& name)
{
    return [name]() { return name; };
}
