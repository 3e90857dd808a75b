/*
 * Packs a template and its measurement list into one variant map alongside three texts, and
 * unpacks such a map again. saveTemplate builds the map locally and assigns the target only after
 * both saves succeed; loadTemplate checks every key before it touches any output.
 */
#include "TSTemplateStorage.h"

namespace KVMath {

bool saveTemplate(QVariant& target, TSTemplate& tmpl, TSMeasurementList& measurements, const QString& name,
                  const QString& userVersion, const QString& fileVersion)
{
    target.clear();
    QMap<QString, QVariant> top;
    top.insert(QStringLiteral("fileVersion"), fileVersion);
    top.insert(QStringLiteral("userVersion"), userVersion);
    top.insert(QStringLiteral("name"), name);
    QVariant templateForm;
    QVariant measurementsForm;
    // The template saves first, so when it fails the measurement list is never saved; the target
    // stays cleared because top is never assigned to it.
    if (!tmpl.save(templateForm) || !measurements.save(measurementsForm))
        return false;
    top.insert(QStringLiteral("template"), templateForm);
    top.insert(QStringLiteral("measurements"), measurementsForm);
    target = top;
    return true;
}

bool loadTemplate(QVariant& source, TSTemplate& tmpl, TSMeasurementList& measurements, QString& name,
                  QString& userVersion, QString& fileVersion)
{
    if (source.userType() != QMetaType::QVariantMap)
        return false;
    const QMap<QString, QVariant> top = source.toMap();
    // All five keys are checked up front, so a missing one fails before any output argument or
    // object changes.
    for (const char* key : { "fileVersion", "userVersion", "name", "template", "measurements" }) {
        if (!top.contains(QLatin1String(key)))
            return false;
    }
    fileVersion = top.value(QStringLiteral("fileVersion")).toString();
    userVersion = top.value(QStringLiteral("userVersion")).toString();
    name = top.value(QStringLiteral("name")).toString();
    QVariant templateForm = top.value(QStringLiteral("template"));
    if (!tmpl.load(templateForm))
        return false;
    QVariant measurementsForm = top.value(QStringLiteral("measurements"));
    return measurements.load(measurementsForm);
}

} // namespace KVMath
