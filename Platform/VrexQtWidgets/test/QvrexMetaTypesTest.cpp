// The registered meta types, a queued connection across threads carrying a
// node list, the node descriptors and the themed icons.
#include "QvrexNodeDescriptorManager.h"
#include "QvrexStyleManager.h"
#include "vrexQtWidgetsMetaTypes.h"

#include <vrexImage.h>
#include <vrexLabelSetImage.h>
#include <vrexNodePredicateFunction.h>
#include <vrexPointSet.h>

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace
{
TEST(vrexQtWidgetsMetaTypes, EverySpellingIsRegistered)
{
  // QMetaType::type returns 0 for a name that was never registered. It does not see through a
  // typedef, so each alias is looked up by itself and a miss prints its name.
  for (const char* name : { "vrex::DataNode::Pointer", "QList<vrex::DataNode::Pointer>", "vrex::DataNode*",
                            "const vrex::DataNode*", "vrex::BaseData::Pointer", "vrex::Image::Pointer",
                            "vrex::DataStorage::SetOfObjects::ConstPointer", "vrex::Point3D", "vrex::Point<double,3>",
                            "vrex::InteractionSchemeSwitcher::InteractionScheme" })
    EXPECT_NE(0, QMetaType::type(name)) << name;
  EXPECT_EQ(QMetaType::type("vrex::Point3D"), QMetaType::type("vrex::Point<double,3>"));
}

// The test moves it to the worker thread, so the emit in Send happens there and the connection has
// to cross threads.
class Sender : public QObject
{
  Q_OBJECT
public:
  void Send(const QList<vrex::DataNode::Pointer>& nodes) { emit Nodes(nodes); }
Q_SIGNALS:
  void Nodes(QList<vrex::DataNode::Pointer> nodes);
};

// Stays in the test's thread. The queued connection runs the slot there too, so both fields are
// written and read by one thread and need no lock.
class Receiver : public QObject
{
  Q_OBJECT
public:
  QList<vrex::DataNode::Pointer> received;
  Qt::HANDLE thread = nullptr;
public Q_SLOTS:
  void OnNodes(QList<vrex::DataNode::Pointer> nodes)
  {
    received = nodes;
    thread = QThread::currentThreadId();
  }
};

TEST(vrexQtWidgetsMetaTypes, QueuedConnectionCarriesANodeListAcrossThreads)
{
  QThread worker;
  Sender sender;
  // Qt lets an object be pushed to another thread from its current one, so this happens while the
  // sender still lives here.
  sender.moveToThread(&worker);
  Receiver receiver;
  // By name, as string-based connections of the system's code do.
  ASSERT_TRUE(QObject::connect(&sender, SIGNAL(Nodes(QList<vrex::DataNode::Pointer>)), &receiver,
                               SLOT(OnNodes(QList<vrex::DataNode::Pointer>)), Qt::QueuedConnection));
  QSignalSpy spy(&sender, SIGNAL(Nodes(QList<vrex::DataNode::Pointer>)));
  const auto a = vrex::DataNode::New();
  const auto b = vrex::DataNode::New();
  worker.start();
  // The lambda waits in the sender's queue until the worker's event loop runs it; a direct call of
  // Send would emit in the test's thread.
  QMetaObject::invokeMethod(&sender, [&] { sender.Send({ a, b }); }, Qt::QueuedConnection);
  ASSERT_TRUE(spy.wait(5000));
  // The spy reports the emit alone. The slot call may still be queued for this thread, so the size
  // is polled while events run.
  QTRY_COMPARE_WITH_TIMEOUT(receiver.received.size(), 2, 5000);
  EXPECT_EQ(a, receiver.received[0]);
  EXPECT_EQ(b, receiver.received[1]);
  EXPECT_EQ(QThread::currentThreadId(), receiver.thread);
  // Destroying a running QThread is fatal, so its loop is ended and the thread joined before the
  // locals go.
  worker.quit();
  worker.wait();
}

TEST(QvrexNodeDescriptorManager, LastAddedMatchingDescriptorWins)
{
  auto* manager = QvrexNodeDescriptorManager::GetInstance();
  const auto image = vrex::DataNode::New();
  image->SetData(vrex::Image::New());
  const auto labels = vrex::DataNode::New();
  labels->SetData(vrex::LabelSetImage::New());
  const auto points = vrex::DataNode::New();
  points->SetData(vrex::PointSet::New());
  // Without data none of the data descriptors matches, and the unknown one is returned.
  const auto empty = vrex::DataNode::New();
  EXPECT_EQ("Image", manager->GetDescriptor(image)->GetNameOfClass());
  EXPECT_EQ("LabelSetImage", manager->GetDescriptor(labels)->GetNameOfClass());
  EXPECT_EQ("PointSet", manager->GetDescriptor(points)->GetNameOfClass());
  EXPECT_EQ(manager->GetUnknownDataNodeDescriptor(), manager->GetDescriptor(empty));
  for (const char* name : { "Image", "LabelSetImage", "PointSet" })
    EXPECT_FALSE(manager->GetDescriptor(name)->GetIcon().pixmap(16, 16).isNull()) << name;

  // A later, more specific descriptor (with an icon path) overrides.
  image->SetStringProperty("kind", "fit result");
  // The node still holds an image, so two descriptors fit it. The predicate wants the property to
  // exist and to have this value, which the label node fails.
  auto* fit = new QvrexNodeDescriptor("FitResult", QString(":/Qvrex/hourglass-half-solid.svg"),
                                      vrex::NodePredicateFunction::New([](const vrex::DataNode* node) {
                                        std::string kind;
                                        return node->GetStringProperty("kind", kind) && kind == "fit result";
                                      }));
  manager->AddDescriptor(fit);
  EXPECT_EQ(fit, manager->GetDescriptor(image));
  EXPECT_EQ("LabelSetImage", manager->GetDescriptor(labels)->GetNameOfClass());
  // The Image descriptor comes back, so adding had overridden it without replacing it.
  manager->RemoveDescriptor(fit);
  EXPECT_EQ("Image", manager->GetDescriptor(image)->GetNameOfClass());
}

TEST(QvrexStyleManager, ThemeIconCarriesThePaletteTextColor)
{
  // Two colours in turn: an icon still tinted for the previous palette would fail the second
  // round.
  for (const QColor text : { QColor(200, 30, 40), QColor(10, 120, 250) })
  {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, text);
    QApplication::setPalette(palette);
    const QIcon icon = QvrexStyleManager::ThemeIcon(":/Qvrex/hourglass-half-solid.svg");
    ASSERT_FALSE(icon.isNull());
    for (int size : { 16, 32, 64 })
    {
      const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
          const QColor pixel = image.pixelColor(x, y);
          // Partly transparent edge pixels are left out, as their colour can be off by rounding.
          if (pixel.alpha() == 255)
          {
            ++opaque;
            EXPECT_EQ(text.rgb(), pixel.rgb()) << x << "," << y;
          }
        }
      // A blank icon would pass the loop unchecked. For size 16 the bound is 256 / 20 = 12, so 13
      // opaque pixels are needed.
      EXPECT_GT(opaque, size * size / 20) << size;
    }
  }
  EXPECT_TRUE(QvrexStyleManager::ThemeIcon(":/Qvrex/no-such-icon.svg").isNull());
}
} // namespace

#include "QvrexMetaTypesTest.moc"
