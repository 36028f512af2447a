#pragma once

// How a resource list is shown: rows or a grid of cards.
enum class ListGridMode { list, grid };
