// Characteristic numbers of the sample game module (jbgame); the bot
// library attaches no meaning to them.  Strings name files under botfiles.
#define CHARACTERISTIC_NAME             0   // string: the bot's name
#define CHARACTERISTIC_GENDER           1   // string: "female", "male" or "it"
#define CHARACTERISTIC_ATTACK_SKILL     2   // float 0..1
#define CHARACTERISTIC_WEAPONWEIGHTS    3   // string: weapon weight file
#define CHARACTERISTIC_AIM_ACCURACY     4   // float 0..1
#define CHARACTERISTIC_VIEW_FACTOR      5   // float 0..1: how fast the view turns
#define CHARACTERISTIC_REACTIONTIME     6   // float, seconds
#define CHARACTERISTIC_CHAT_FILE        21  // string: initial-chat file
#define CHARACTERISTIC_CHAT_NAME        22  // string: the chat's name in it
#define CHARACTERISTIC_CHAT_CPM         23  // integer: characters typed a minute
#define CHARACTERISTIC_CHAT_ENTEREXIT   24  // float 0..1: greets on arrival
#define CHARACTERISTIC_CHAT_REPLY       25  // float 0..1: answers what it reads
#define CHARACTERISTIC_ITEMWEIGHTS      40  // string: item weight file
#define CHARACTERISTIC_AGGRESSION       41  // float 0..1
#define CHARACTERISTIC_ALERTNESS        42  // float 0..1
#define CHARACTERISTIC_CAMPER           43  // float 0..1
