// Item classes of the sample game.  The quoted name after "iteminfo" is the
// entity class name in the map; "modelindex" is the model number the game
// module gives entities of the item; the box is relative to the origin.

iteminfo "item_health_small"
{
	name		"Small Health"
	model		"models/pickups/health_small.md3"
	modelindex	20
	type		1
	index		1
	respawntime	30
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

iteminfo "item_health_large"
{
	name		"Large Health"
	model		"models/pickups/health_large.md3"
	modelindex	21
	type		1
	index		2
	respawntime	35
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

iteminfo "item_armor_plate"
{
	name		"Armor Plate"
	model		"models/pickups/plate.md3"
	modelindex	22
	type		2
	index		3
	respawntime	25
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

iteminfo "weapon_scatter"
{
	name		"Scatter"
	model		"models/arms/scatter.md3"
	modelindex	23
	type		3
	index		2
	respawntime	5
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

iteminfo "weapon_lobber"
{
	name		"Lobber"
	model		"models/arms/lobber.md3"
	modelindex	24
	type		3
	index		3
	respawntime	5
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

iteminfo "ammo_shards"
{
	name		"Shards"
	model		"models/pickups/shards.md3"
	modelindex	25
	type		4
	index		12
	respawntime	20
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

iteminfo "ammo_orbs"
{
	name		"Orbs"
	model		"models/pickups/orbs.md3"
	modelindex	26
	type		4
	index		13
	respawntime	20
	mins		{-15, -15, -15}
	maxs		{15, 15, 15}
}

// A spot bots wander to when nothing better is around; its weight comes
// from the map entity's "weight" key.
iteminfo "item_botroam"
{
	name		"Roam"
	modelindex	0
	mins		{-8, -8, -8}
	maxs		{8, 8, 8}
}
