// The fitting views' forms promote the two editors by their public headers; a form built the same
// way finds both by name, with their own forms inside.

#include "ui_vrexEditorPromotionForm.h"

#include <gtest/gtest.h>

#include <QTableView>

TEST(EditorPromotion, AFormPromotesBothEditorsByTheirPublicHeaders)
{
  QWidget form;
  Ui::vrexEditorPromotionForm controls;
  controls.setupUi(&form);
  auto* initials = form.findChild<QvrexInitialValuesManagerWidget*>("initialValuesManager");
  auto* constraints = form.findChild<QvrexSimpleBarrierManagerWidget*>("constraintManager");
  ASSERT_NE(initials, nullptr);
  ASSERT_NE(constraints, nullptr);
  EXPECT_NE(initials->findChild<QTableView*>("initialsView"), nullptr);
  EXPECT_NE(constraints->findChild<QTableView*>("constraintsView"), nullptr);
  initials->setInitialValues({ "a", "b" });
  EXPECT_TRUE(initials->hasValidInitialValues());
}
