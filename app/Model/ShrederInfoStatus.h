#pragma once

// The state of an item of the shredder's job list; compared and hashed by case, in this order.
enum class ShrederInfoStatus { waiting, error, deleted };
