// Default weapon preferences: one weight per weapon, named like the weapon
// in weapons.c.  Switches test inventory entries of the game module.

#define INV_HEALTH		1
#define INV_SCATTER		2
#define INV_LOBBER		3
#define INV_SHARDS		12
#define INV_ORBS		13

weight "Prod"
{
	return 10;
}

weight "Scatter"
{
	switch (INV_SCATTER)
	{
		case 1: return 0;
		default:
		{
			switch (INV_SHARDS)
			{
				case 1: return 0;
				case 10: return 60;
				default: return balance(80, 70, 90);
			}
		}
	}
}

weight "Lobber"
{
	switch (INV_LOBBER)
	{
		case 1: return 0;
		default:
		{
			switch (INV_ORBS)
			{
				case 1: return 0;
				default: return balance(100, 85, 115);
			}
		}
	}
}
