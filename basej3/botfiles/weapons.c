// Weapons and projectiles of the sample game, as the bot library reads them.
// A weapon's "number" is its slot; its "projectile" names a projectileinfo
// block anywhere in this file.  Fields not given stay 0.

projectileinfo
{
	name		"slug"
	model		"models/shots/slug.md3"
	damage		20
	damagetype	1
	push		40
}

projectileinfo
{
	name		"shard"
	damage		6
	damagetype	1
}

projectileinfo
{
	name		"orb"
	model		"models/shots/orb.md3"
	flags		1
	gravity		0.6
	damage		90
	radius		140
	visdamage	90
	damagetype	2
	push		180
	detonation	2.5
	bounce		0.6
	bouncefric	0.3
	bouncestop	40
}

weaponinfo
{
	number		1
	name		"Prod"
	model		"models/arms/prod.md3"
	level		1
	weaponindex	1
	projectile	"slug"
	numprojectiles	1
	speed		0
	recoil		{0, 0, 0}
	offset		{0, 0, 0}
	reload		0.4
}

weaponinfo
{
	number		2
	name		"Scatter"
	model		"models/arms/scatter.md3"
	level		2
	weaponindex	2
	projectile	"shard"
	numprojectiles	9
	hspread		8
	vspread		8
	ammoamount	1
	ammoindex	12
	reload		0.9
}

weaponinfo
{
	number		3
	name		"Lobber"
	model		"models/arms/lobber.md3"
	level		3
	weaponindex	3
	projectile	"orb"
	numprojectiles	1
	speed		650
	extrazvelocity	150
	offset		{12, 4, -6}
	ammoamount	1
	ammoindex	13
	activate	0.3
	reload		1.1
}
