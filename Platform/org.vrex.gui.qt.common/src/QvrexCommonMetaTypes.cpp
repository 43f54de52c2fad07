#include <vrexQtWidgetsMetaTypes.h>

#include <QCoreApplication>

namespace
{
// The signals of this library carry the toolkit's types
// ("QList<vrex::DataNode::Pointer>", "vrex::Point<double,3>"); registering
// them from here also holds when nothing else loads the widget library.
void RegisterCommonMetaTypes()
{
  vrex::RegisterQtWidgetsMetaTypes();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(RegisterCommonMetaTypes)
