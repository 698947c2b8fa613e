#pragma once

#include "support/view_fixture.h"
#include "widgets/category_tree.h"
#include "widgets/task_grid.h"

namespace quill {

// The task view and the category tree of ViewFixture with their widgets:
// the grid and the tree, as the main window shows them.
class GridFixture : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        grid = std::make_unique<TaskGrid>(view.get());
        grid->resize(900, 600);
        tree = std::make_unique<CategoryTree>(treeCtrl.get());
    }
    void TearDown() override
    {
        tree.reset();
        grid.reset();
        ViewFixture::TearDown();
    }

    std::unique_ptr<TaskGrid> grid;
    std::unique_ptr<CategoryTree> tree;
};

} // namespace quill
