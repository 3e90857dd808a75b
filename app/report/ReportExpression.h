#pragma once

#include <QString>

#include <functional>
#include <optional>

// Plain arithmetic over numbers and [placeholders]: + - * / %, parentheses, the comparisons
// < <= > >= == != and the logical ! && || (true is 1, false 0). Placeholders are operands
// answered by `lookup`; an answer that is no number makes the expression fail, as do syntax
// errors and results that are not finite.
std::optional<double> evaluateReportExpression(const QString& expression,
                                               const std::function<QString(const QString&)>& lookup);
