// Default item preferences: one weight per item class of items.c.  The
// goal AI divides a weight by the travel time to the item.

#define INV_HEALTH		1
#define INV_ARMOR		4
#define INV_SCATTER		2
#define INV_LOBBER		3
#define INV_SHARDS		12
#define INV_ORBS		13

weight "item_health_small"
{
	switch (INV_HEALTH)
	{
		case 50: return balance(60, 50, 70);
		case 100: return 20;
		default: return 0;
	}
}

weight "item_health_large"
{
	switch (INV_HEALTH)
	{
		case 50: return balance(120, 100, 140);
		case 100: return 50;
		default: return 0;
	}
}

weight "item_armor_plate"
{
	switch (INV_ARMOR)
	{
		case 100: return balance(70, 60, 80);
		default: return 10;
	}
}

weight "weapon_scatter"
{
	switch (INV_SCATTER)
	{
		case 1: return balance(90, 80, 100);
		default: return 5;
	}
}

weight "weapon_lobber"
{
	switch (INV_LOBBER)
	{
		case 1: return balance(110, 100, 120);
		default: return 5;
	}
}

weight "ammo_shards"
{
	switch (INV_SHARDS)
	{
		case 20: return 40;
		case 60: return 15;
		default: return 0;
	}
}

weight "ammo_orbs"
{
	switch (INV_ORBS)
	{
		case 5: return 45;
		case 15: return 15;
		default: return 0;
	}
}

weight "item_botroam"
{
	return 1;
}
